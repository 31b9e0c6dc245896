// Two caption effects of the cut-scenes and calls: the hacking captions that run through their
// lines again and again, and text revealed letter by letter.
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"

namespace cd {

class Text;

class FakeSubtitles : public Component {
  CD_COMPONENT(FakeSubtitles)
 public:
  Ref<Text> subtitleText;
  float subtitleDuration = 2;
  bool isHacking = false;  // a sequence is running
  std::vector<std::string> hackingSubtitles = {"Initiating hack...",   "Bypassing firewall...", "Cracking encryption...",
                                               "Gaining access...",    "Downloading data...",   "Transfer complete."};

 protected:
  void frame() override;

 private:
  Routine hack();
};

class TypeWriterEffect : public Component {
  CD_COMPONENT(TypeWriterEffect)
 public:
  Ref<Text> textComponent;  // the label on the same object
  float typingSpeed = 0.05f;  // seconds per character
  std::string fullText;
  std::string currentText;

 protected:
  void firstFrame() override;

 private:
  Routine type();
};

}  // namespace cd
