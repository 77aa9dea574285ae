#pragma once

// Registers the catalogue windows and the goods catalogue report.
void registerCatalogueForms();
