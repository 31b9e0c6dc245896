/*
 * Looks up the operations that component classes offer by name, and checks and converts the
 * arguments for them. A caller finds an Operation, passes its arguments to check, and then to
 * coerce so that they have the declared types. Nothing here invokes the operation.
 */
#include "platform/operations.h"

#include <cstdio>

#include "platform/object.h"

namespace cd {

const char* toString(OpArgType t) {
  switch (t) {
    case OpArgType::Int: return "int";
    case OpArgType::Float: return "float";
    case OpArgType::Bool: return "bool";
    case OpArgType::Text: return "text";
  }
  return "?";
}

std::string describe(const OpArg& a) {
  struct V {
    std::string operator()(int i) const { return std::to_string(i); }
    std::string operator()(float f) const {
      char b[32];
      // Up to six significant digits without trailing zeros, so 2.0f reads "2".
      std::snprintf(b, sizeof b, "%g", double(f));
      return b;
    }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
  };
  return std::visit(V{}, a);
}

// The result points into the registry's own map, and is null when the class or the operation is
// unknown.
const Operation* OperationRegistry::find(std::string_view className, std::string_view op) const {
  auto c = classes_.find(className);
  if (c == classes_.end()) return nullptr;
  auto o = c->second.ops.find(op);
  return o == c->second.ops.end() ? nullptr : &o->second;
}

bool OperationRegistry::accepts(std::string_view className, const Component& c) const {
  // An exact name match needs no registry entry; otherwise the registered class decides through
  // its own test.
  if (c.className() == className) return true;
  auto cls = classes_.find(className);
  return cls != classes_.end() && cls->second.accepts(c);
}

const Operation* OperationRegistry::findFor(const Component& c, std::string_view op) const {
  if (const Operation* own = find(c.className(), op)) return own;
  // The component's own class had no such operation, so the first class in map order that has it
  // and accepts the component wins.
  for (const auto& [name, cls] : classes_) {
    auto o = cls.ops.find(op);
    if (o != cls.ops.end() && cls.accepts(c)) return &o->second;
  }
  return nullptr;
}

// An empty result means the arguments fit; otherwise it is the message to show.
std::string OperationRegistry::check(const Operation& op, std::span<const OpArg> args) {
  if (args.size() != op.params.size()) {
    return op.name + " takes " + std::to_string(op.params.size()) + " argument(s), got " +
           std::to_string(args.size());
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    OpArgType want = op.params[i];
    // Relies on the alternatives of OpArg standing in the same order as the values of OpArgType.
    OpArgType got = static_cast<OpArgType>(args[i].index());
    // An int may stand in for a float, but not the reverse: 2.5 for an int parameter is refused.
    if (want == got || (want == OpArgType::Float && got == OpArgType::Int)) continue;
    return op.name + " argument " + std::to_string(i + 1) + " must be " + toString(want) + ", got " +
           describe(args[i]);
  }
  return {};
}

// Turns an int 3 into 3.0f where a float is declared. Other values, and arguments beyond the
// declared parameters, are copied unchanged.
std::vector<OpArg> OperationRegistry::coerce(const Operation& op, std::span<const OpArg> args) {
  std::vector<OpArg> out(args.begin(), args.end());
  for (std::size_t i = 0; i < out.size() && i < op.params.size(); ++i) {
    if (op.params[i] == OpArgType::Float && std::holds_alternative<int>(out[i]))
      out[i] = static_cast<float>(std::get<int>(out[i]));
  }
  return out;
}

}  // namespace cd
