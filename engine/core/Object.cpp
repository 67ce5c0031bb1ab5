/*
 * Gives each object, copies included, a fresh id counted up from 1 and its own life token.
 */
#include "engine/core/Object.h"

namespace engine {
namespace {
int g_nextId = 1;
}

namespace detail {
thread_local std::vector<RefSlot>* g_refCollector = nullptr;
}

Object::Object() : _life(std::make_shared<int>(0)), _id(g_nextId++) {}
Object::Object(const Object&) : _life(std::make_shared<int>(0)), _id(g_nextId++) {}
Object::~Object() = default;

}  // namespace engine
