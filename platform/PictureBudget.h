// The memory a picture may take once it is in, and the budget it is held to.
#pragma once

#include <cstdint>

// Bytes a picture of width x height takes once it is in: two copies at the depth it is kept in
// (the source and the processing image: they share one until the first change, which then
// makes the second, so a picture is let in only with room for it) and one picture's worth of
// work (the decoder's own picture, or a copy made to paint or print it) at the larger of that
// depth and decodeBpp.
uint64_t PictureIntakeBytes(int width, int height, int keptBpp, int decodeBpp);

// The memory a picture's intake may take, unless set: a quarter of the machine's memory, and no
// more than the process's own limits leave (ulimit -v, ulimit -d) once the threads it may yet
// start have their room, so that a picture let in never keeps the drawing threads from
// starting.
uint64_t PictureMemoryBudget();
// Sets the budget; 0 goes back to the machine's share.
void SetPictureMemoryBudget(uint64_t bytes);

// Lets Qt's decoders allocate what the budget allows (Qt's own guard is far lower). Called once
// at start-up, before any picture is read.
void InitImageDecoding();
