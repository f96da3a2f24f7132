// Routine ids of the arithmetic and function module handlers (negation, reciprocal, division,
// modulo, rectification, roots, table sine and cosine, inverse trigonometric functions, the
// event-order module); the handlers are entered by RegisterParameterHandlers.
//
// Each computes its outputs for the voice it is given, stores them in the module's slots and
// passes each on through the fan-out of its port, in the order: "/" slot 0 quotient, 1 last X,
// 2 last Y; "Modulo" slot 0 remainder (port 1 "Mod", sent first), 1 integer quotient (port 0
// "Div"), 2 last A, 3 last B; "Rectify/Sign" slot 0 magnitude (port 1, first), 1 sign (port 0);
// "Sine/Cosine" slot 0 sine (port 0, first), 1 cosine (port 1); "Order" slots 0 to 2 on ports
// 0 to 2 in turn. Angles of the inverse functions are in turns (1.0 a full turn).
#pragma once

#include <cstdint>

namespace events {

constexpr int32_t kRoutineNegate = 9;
constexpr int32_t kRoutineReciprocal = 14;
constexpr int32_t kRoutineDivX = 15;
constexpr int32_t kRoutineDivY = 16;
constexpr int32_t kRoutineOrder = 206;
constexpr int32_t kRoutineSineCosine = 208;
constexpr int32_t kRoutineSquareRoot = 209;
constexpr int32_t kRoutineModuloA = 210;
constexpr int32_t kRoutineModuloB = 211;
constexpr int32_t kRoutineRectify = 353;
constexpr int32_t kRoutineRectifySign = 354;
constexpr int32_t kRoutineInvSquareRoot = 357;
constexpr int32_t kRoutineSine = 358;
constexpr int32_t kRoutineArcSin = 359;
constexpr int32_t kRoutineArcCos = 360;
constexpr int32_t kRoutineArcTan = 361;

}  // namespace events
