/*
 * Runs two timed caption effects: one steps through a list of lines and begins again, the other
 * reveals a label's text bit by bit. Each is a routine that waits between steps. The label is
 * looked up again after each wait, so one that has gone is skipped.
 */
#include "missions/captions.h"

#include "platform/ui.h"
#include "platform/world.h"

namespace cd {

namespace {

// Bytes of the UTF-8 character that starts with `lead` (1 for anything that is not a lead byte).
std::size_t characterLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

// --- FakeSubtitles

void FakeSubtitles::frame() {
  if (!isHacking) startRoutine(hack());
}

Routine FakeSubtitles::hack() {
  isHacking = true;
  Text* caption = subtitleText.get();
  if (caption) caption->sceneObject().setActive(true);
  // Iterates over a copy, since the list is public and could be changed during a wait.
  for (const std::string& line : std::vector<std::string>(hackingSubtitles)) {
    if (Text* t = subtitleText.get()) t->setText(line);
    co_await WaitSeconds{subtitleDuration};
  }
  if (Text* t = subtitleText.get())
    if (SceneObject* parent = t->sceneObject().parent()) parent->setActive(false);
  // Lets the next frame start the sequence again from its first line.
  isHacking = false;
}

// --- TypeWriterEffect

void TypeWriterEffect::firstFrame() {
  if (!textComponent) textComponent = component<Text>();
  if (Text* t = textComponent.get()) {
    fullText = t->text();
    t->setText("");
  }
  currentText.clear();
  startRoutine(type());
}

Routine TypeWriterEffect::type() {
  std::size_t shown = 0;
  while (shown < fullText.size()) {
    // Steps by whole characters, so a two-byte letter appears in one step. The minimum keeps a
    // cut-off last character within the text.
    shown = std::min(fullText.size(), shown + characterLength(static_cast<unsigned char>(fullText[shown])));
    currentText = fullText.substr(0, shown);
    if (Text* t = textComponent.get()) t->setText(currentText);
    co_await WaitSeconds{typingSpeed};
  }
}

}  // namespace cd
