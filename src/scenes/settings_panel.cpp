/*
 * Builds a settings panel with four tabs under a given parent and wires it to one soundHandling
 * component. The hidden root gets that component and its sprite names first; buildTab then makes a
 * header, a panel and the choices for a tab and stores them in the component's fields. From then
 * on clicks reach the component by operation name. The order matters: buildTab reads the sprite
 * names, and the root is activated last.
 */
#include "frontend/sound.h"
#include "scenes/frontend_scenes.h"
#include "scenes/ui_builder.h"

namespace cd {

using namespace ui_builder;

namespace {

// Points at the two soundHandling fields that buildTab fills for a choice, since the objects do
// not exist until then. The name is used three ways: High gives the button's name, its caption and
// the icon sprite icon_High.
struct Choice {
  Ref<Image>* button;
  Ref<SceneObject>* icon;
  const char* name;
  const char* op;
};

// One tab: its header in the tab row, its panel with an icon and a button per choice.
void buildTab(World& w, soundHandling& h, SceneObject& tabs, SceneObject& root, const std::string& name,
              const char* headerOp, Ref<Image>& header, Ref<SceneObject>& tabPanel, std::vector<Choice> choices) {
  SceneObject& headerButton = button(w, tabs, name, h, headerOp, {}, name);
  alsoOnClick(headerButton, h, "playBtnSound");
  header = headerButton.component<Image>();
  header->setSprite(h.UnselectedBar);
  // Has the same name as its header but hangs from root, not from the tab row, so the paths
  // differ: Tabs/Music and Music.
  SceneObject& p = panel(w, &root, name);
  tabPanel = &p;
  for (const Choice& c : choices) {
    SceneObject& b = button(w, p, c.name, h, c.op, {}, c.name);
    alsoOnClick(b, h, "playBtnSound");
    *c.button = b.component<Image>();
    // Choices start unlit with their icons hidden; which one is selected is not decided here.
    b.component<Image>()->setSprite(h.btnOffSprite);
    SceneObject& icon = picture(w, p, std::string(c.name) + "Icon", std::string("icon_") + c.name).sceneObject();
    icon.setActive(false);
    *c.icon = &icon;
  }
}

}  // namespace

SceneObject& buildSettingsPanel(World& w, SceneObject& parent, const std::string& name, bool active) {
  // Built inactive: the panel reads the store each time it is enabled, once it is wired.
  SceneObject& root = panel(w, &parent, name, false);
  auto& h = root.attach<soundHandling>();
  h.selectedBar = "tab_selected";
  h.UnselectedBar = "tab_plain";
  h.btnOnSprite = "button_lit";
  h.btnOffSprite = "button_plain";
  SceneObject& tabs = panel(w, &root, "Tabs");
  buildTab(w, h, tabs, root, "Music", "clickonMusicBar", h.musicSelectBar, h.musicPanel,
           {{&h.musicOnBtnImage, &h.musicOnIcon, "On", "musicOnBtn"},
            {&h.musicOffBtnImage, &h.musicOffIcon, "Off", "musicOffBtn"}});
  buildTab(w, h, tabs, root, "Sound", "clickonSoundBar", h.soundSelectBar, h.soundPanel,
           {{&h.soundOnBtnImage, &h.soundOnIcon, "On", "SoundOnBtn"},
            {&h.soundOffBtnImage, &h.soundOffIcon, "Off", "SoundOffBtn"}});
  buildTab(w, h, tabs, root, "Graphics", "clickonGraphicsBar", h.graphicSelectBar, h.graphicPanel,
           {{&h.graphicHighBtnImage, &h.graphicHighIcon, "High", "graphicHighSet"},
            {&h.graphicMediumBtnImage, &h.graphicMediumIcon, "Medium", "graphicMediumSet"},
            {&h.graphicLowBtnImage, &h.graphicLowIcon, "Low", "graphicLowSet"}});
  buildTab(w, h, tabs, root, "Controls", "clickonControllerBar", h.controllerSelectBar, h.controllerPanel,
           {{&h.controllerArrowBtnImage, &h.controllerArrowIcon, "Arrows", "controllerArrowSet"},
            {&h.controllerSteeringBtnImage, &h.controllerSteerningIcon, "Steering", "controllerSteeringSet"},
            {&h.controllerTiltBtnImage, &h.controllerTiltIcon, "Tilt", "controllerTiltSet"}});
  // The music tab is open first.
  h.musicSelectBar->setSprite(h.selectedBar);
  // buildTab leaves its panels active, so these three are hidden to match the lit Music header.
  for (Ref<SceneObject>* p : {&h.soundPanel, &h.graphicPanel, &h.controllerPanel}) (*p)->setActive(false);
  root.setActive(active);
  return root;
}

}  // namespace cd
