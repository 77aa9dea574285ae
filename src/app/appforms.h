#pragma once

// Registers the windows of the core with the window registry.
void registerAppForms();
