// What the processor can do beyond the build's baseline, asked once per process, for the
// loops that have a faster form where it can. Always false off x86-64.
#pragma once

bool CpuHasSsse3();
bool CpuHasAvx2();
