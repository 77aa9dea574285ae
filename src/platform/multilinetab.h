#pragma once

// Tab and Shift+Tab in a multi-line box of the program move to the next or the
// previous box, as in every other box: no window takes tab characters typed
// in its text. One rule for every QPlainTextEdit and every QTextEdit (not the
// page viewers, QTextBrowser, whose Tab walks their links), applied when the
// box is first shown, wherever it was made.
namespace MultiLineTab {
// Starts applying the rule (once per program; calling it again changes nothing).
void install();
} // namespace MultiLineTab
