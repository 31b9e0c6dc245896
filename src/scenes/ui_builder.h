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

inline SceneObject& panel(World& w, SceneObject* parent, const std::string& name, bool active = true) {
  SceneObject& o = w.createObject(name, parent);
  o.attach<UiRect>();
  o.setActive(active);
  return o;
}

// The scene's main camera, a root object of its own.
inline SceneObject& mainCamera(World& w, const std::string& name) {
  SceneObject& o = w.createObject(name);
  o.setTag("MainCamera");
  o.attach<Camera>();
  return o;
}

// The scene's root canvas.
inline SceneObject& rootCanvas(World& w) {
  SceneObject& c = panel(w, nullptr, "Canvas");
  c.attach<Canvas>();
  return c;
}

inline Text& label(World& w, SceneObject& parent, const std::string& name, const std::string& text) {
  SceneObject& o = w.createObject(name, &parent);
  Text& t = o.attach<Text>();
  t.setText(text);
  return t;
}

inline Image& picture(World& w, SceneObject& parent, const std::string& name, const std::string& sprite = "",
                      float fill = 1.f) {
  SceneObject& o = w.createObject(name, &parent);
  Image& i = o.attach<Image>();
  i.setSprite(sprite);
  i.setFillAmount(fill);
  return i;
}

// A button whose click runs `op` of `target`; `caption` becomes its label.
inline SceneObject& button(World& w, SceneObject& parent, const std::string& name, Component& target,
                          const std::string& op, std::vector<OpArg> args = {}, const std::string& caption = "") {
  SceneObject& o = w.createObject(name, &parent);
  o.attach<Button>().onClick().bind(&target, op, std::move(args));
  o.attach<Image>();
  if (!caption.empty()) label(w, o, "Label", caption);
  return o;
}

// One more operation on the button's click, after those bound already.
inline void alsoOnClick(SceneObject& buttonObject, Component& target, const std::string& op,
                        std::vector<OpArg> args = {}) {
  if (Button* b = buttonObject.component<Button>()) b->onClick().bind(&target, op, std::move(args));
}

}  // namespace cd::ui_builder
