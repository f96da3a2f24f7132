// TPoint and TRect live with the drawing layer; this name stays for the folders above it.
#pragma once

#include "platform/TPoint.h"
