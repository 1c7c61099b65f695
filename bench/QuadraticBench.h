// The cases that grew faster than the structure: each on a generated structure at three
// sizes, measured against the unit of the same structure (ScaleScene.h).
#pragma once

namespace sorvel_bench {

// Registers BM_Quadratic/STRUCTURE/SIZE/CALL for every case (main does it when the
// benchmark filter names "Quadratic").
void RegisterQuadraticBenchmarks();

}  // namespace sorvel_bench
