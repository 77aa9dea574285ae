#pragma once

// Registers the pickers with the window registry.
void registerLookupForms();
