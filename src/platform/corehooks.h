#pragma once

// Connects the data layers, which show nothing themselves, to what the user
// sees: the wait cursor during portal reads, the tray icon and the messages of
// the connection check, the message boxes and the file dialog of the database
// search. Called once at start-up, after the window registry is filled.
namespace CoreHooks {
void install();
} // namespace CoreHooks
