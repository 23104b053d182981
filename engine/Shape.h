#pragma once

// Envelope shapes; the value is the index in ChoiceOrders::shape and the plain value of a band's
// shape parameter. holdPump is a legacy value that evaluates exactly as pump.
enum class Shape : int
{
    pump = 0,
    doublePump = 1,
    sine = 2,
    triangle = 3,
    square = 4,
    holdPump = 5
};
