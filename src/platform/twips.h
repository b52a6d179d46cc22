#pragma once

namespace kt83 {

// Window measures are given in twips; 15 twips make one pixel at 96 DPI.
constexpr int Px(int twips) { return twips / 15; }

}  // namespace kt83
