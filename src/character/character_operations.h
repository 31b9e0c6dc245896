// The operations of the character's abilities, companion, weapons and world life that buttons,
// animations, delayed calls and scripts may call by name.
#pragma once

namespace cd {

class OperationRegistry;

void registerCharacterOperations(OperationRegistry& ops);

}  // namespace cd
