// What a player can see and touch on screen: the play command presses, holds and reads only that.
#pragma once

#include <string>

namespace cd {

class Button;
class Component;
class SceneObject;
class UIBehaviour;
class World;

// Why a player could not see `o`: empty when they could. An object is out of sight when it is not
// active in the scene, when it or an ancestor is scaled to 0, or while a full-screen ad covers the
// game.
std::string hiddenReason(World& world, const SceneObject& o);

// Why a player could not press the button of the object at `path`: empty when they could, with
// `button` set. The reasons read after "found": "no such object", "it inactive", ...
std::string pressableReason(World& world, const std::string& path, Button*& button);

// Why a player could not touch the control `ui` on `o` (a button, a steering wheel, a stick).
std::string touchableReason(World& world, const SceneObject& o, const UIBehaviour& ui);

// Whether a player could read the label (or see the image) `c`.
bool visibleToPlayer(World& world, const Component& c);

}  // namespace cd
