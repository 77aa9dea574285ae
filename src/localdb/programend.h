#pragma once
#include <functional>

// Ends the process after a fatal start-up error. Every such ending goes through one hook so
// that a test can observe it instead of dying; the default hook leaves the event loop and
// exits the process.
namespace ProgramEnd {
void end(int exitCode);
// Replaces the hook; an empty function restores the default. A hook that returns lets the
// caller go on as if the database were unusable.
void setHook(std::function<void(int)> hook);
} // namespace ProgramEnd
