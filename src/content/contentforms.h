/*
 * Declares the hook that registers the content windows' factories by name.
 */
#pragma once

void registerContentForms();
