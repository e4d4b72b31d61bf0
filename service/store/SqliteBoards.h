// The boards as the SQLite file holds them: what a load reads into memory (the devices with
// their all-time bests, a day's or a week's entries), and a board answered straight from the
// file while its load runs. The all-time best lives in the device's row; a day's or week's
// entry is the device's best post of the period, reached when first posted. Depends on
// SqliteConnection and BoardIndex.
#pragma once

#include <vector>

#include "service/store/BoardIndex.h"
#include "service/store/SqliteConnection.h"

namespace service::sqlite {

// Every device, and every game's all-time board, into a fresh index (taken by no lock).
Result<Done> readDevices(Connection& c, BoardIndex& into);
// A day's or a week's entries (or an all-time board's).
Result<BigArray<RankKey>> readBoard(Connection& c, const BoardId& board);
// What BoardIndex::query answers, from the file in one read transaction.
Result<Board> boardFromFile(Connection& c, const BoardQuery& query);

}  // namespace service::sqlite
