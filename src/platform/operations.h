// The operations that buttons, scenes, delayed calls and scripts may call on a component class,
// by name, with typed arguments.
//
//   registry.add<mainMenu>("playBtn", &mainMenu::playBtn);
//   registry.add<fuelTank>("refill", &fuelTank::refill);  // void refill(int amount)
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace cd {

class Component;

using OpArg = std::variant<int, float, bool, std::string>;
enum class OpArgType { Int, Float, Bool, Text };
const char* toString(OpArgType t);
std::string describe(const OpArg& a);

struct Operation {
  std::string name;
  std::vector<OpArgType> params;
  std::function<void(Component&, std::span<const OpArg>)> call;
};

class OperationRegistry {
 public:
  template <class T, class... Params>
  void add(std::string_view name, void (T::*fn)(Params...)) {
    Operation op{std::string(name), {argType<std::decay_t<Params>>()...}, {}};
    op.call = [fn](Component& c, std::span<const OpArg> args) {
      callWith(static_cast<T&>(c), fn, args, std::index_sequence_for<Params...>{});
    };
    ClassOperations& cls = classes_[std::string(T::kClassName)];
    if (!cls.accepts) cls.accepts = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    cls.ops[std::string(name)] = std::move(op);
  }

  const Operation* find(std::string_view className, std::string_view op) const;
  bool hasClass(std::string_view className) const { return classes_.count(std::string(className)) != 0; }
  // Whether `c` is of the class named (or derives from it), so operations registered for a base
  // class run on the components of its subclasses.
  bool accepts(std::string_view className, const Component& c) const;
  // The operation `op` for `c`: its own class's first, then that of a base class it derives from.
  const Operation* findFor(const Component& c, std::string_view op) const;

  // Checks `args` against `op` (an int is accepted for a float); empty when they fit, else what is wrong.
  static std::string check(const Operation& op, std::span<const OpArg> args);
  // Converts args for the call (int to float where the operation takes a float).
  static std::vector<OpArg> coerce(const Operation& op, std::span<const OpArg> args);

 private:
  template <class P>
  static constexpr OpArgType argType() {
    if constexpr (std::is_same_v<P, int>) return OpArgType::Int;
    else if constexpr (std::is_same_v<P, float>) return OpArgType::Float;
    else if constexpr (std::is_same_v<P, bool>) return OpArgType::Bool;
    else {
      static_assert(std::is_same_v<P, std::string>, "operations take int, float, bool or std::string");
      return OpArgType::Text;
    }
  }
  template <class T, class... Params, std::size_t... I>
  static void callWith(T& t, void (T::*fn)(Params...), std::span<const OpArg> args, std::index_sequence<I...>) {
    (void)args;  // unused for operations without parameters
    (t.*fn)(std::get<std::decay_t<Params>>(args[I])...);
  }

  struct ClassOperations {
    std::function<bool(const Component&)> accepts;
    std::map<std::string, Operation, std::less<>> ops;
  };
  std::map<std::string, ClassOperations, std::less<>> classes_;
};

}  // namespace cd
