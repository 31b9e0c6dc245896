// Small helpers the scene builders share: labels, bars, pictures and buttons bound to operations
// by name.
#pragma once

#include <string>
#include <vector>

#include "platform/operations.h"
#include "platform/presentation.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace cd::ui_builder {

inline GameObject& panel(World& w, GameObject* parent, const std::string& name, bool active = true) {
  GameObject& o = w.createObject(name, parent);
  o.addComponent<RectTransform>();
  o.setActive(active);
  return o;
}

// The scene's main camera, a root object of its own.
inline GameObject& mainCamera(World& w, const std::string& name) {
  GameObject& o = w.createObject(name);
  o.setTag("MainCamera");
  o.addComponent<Camera>();
  return o;
}

// The scene's root canvas.
inline GameObject& rootCanvas(World& w) {
  GameObject& c = panel(w, nullptr, "Canvas");
  c.addComponent<Canvas>();
  return c;
}

inline Text& label(World& w, GameObject& parent, const std::string& name, const std::string& text) {
  GameObject& o = w.createObject(name, &parent);
  Text& t = o.addComponent<Text>();
  t.setText(text);
  return t;
}

inline Image& picture(World& w, GameObject& parent, const std::string& name, const std::string& sprite = "",
                      float fill = 1.f) {
  GameObject& o = w.createObject(name, &parent);
  Image& i = o.addComponent<Image>();
  i.setSprite(sprite);
  i.setFillAmount(fill);
  return i;
}

// A button whose click runs `op` of `target`; `caption` becomes its label.
inline GameObject& button(World& w, GameObject& parent, const std::string& name, Component& target,
                          const std::string& op, std::vector<OpArg> args = {}, const std::string& caption = "") {
  GameObject& o = w.createObject(name, &parent);
  o.addComponent<Button>().onClick().bind(&target, op, std::move(args));
  o.addComponent<Image>();
  if (!caption.empty()) label(w, o, "Label", caption);
  return o;
}

// One more operation on the button's click, after those bound already.
inline void alsoOnClick(GameObject& buttonObject, Component& target, const std::string& op,
                        std::vector<OpArg> args = {}) {
  if (Button* b = buttonObject.getComponent<Button>()) b->onClick().bind(&target, op, std::move(args));
}

}  // namespace cd::ui_builder
