// The program's setting functions over the settings store: integers, texts and points by name,
// read from the user scope first and then the machine scope, written to the user scope.
#pragma once

#include "base/TPoint.h"
#include "base/TStr.h"

#include <cstdint>

// Each answers the default (and writes nothing) while there is no settings store.
int32_t ReadSettingInt(TStr name, int32_t defaultValue);
// As ReadSettingInt, but a text stored where the number belongs reads as the default (its bytes
// would otherwise be taken for a number).
int32_t ReadSettingNumber(TStr name, int32_t defaultValue);
TStr ReadSettingString(TStr name, TStr defaultValue);
// Two integers of the form "%i %i" (decimal, or with 0x / 0 prefix); the default when the text
// is missing, empty, holds fewer than two numbers or a number out of the 32-bit range.
TPoint ReadSettingPoint(TStr name, TPoint defaultValue);
void WriteSettingInt(TStr name, int32_t value);
void WriteSettingString(TStr name, TStr value);
// Writes "x y".
void WriteSettingPoint(TStr name, TPoint value);

// The point of a text in the form "%i %i", or false.
bool ParseSettingPoint(const char* text, TPoint& out);
