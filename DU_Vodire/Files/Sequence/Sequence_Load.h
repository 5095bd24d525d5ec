// The game data's curves and sequences turned into run-time objects, and the
// chunk readers that do it while the game data loads.
#pragma once

#include <string>
#include <vector>

#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/Sequence_Data.h"

class GameData;

// Curve record i becomes the curve in the next free slot of the curve table (an
// empty record still takes its slot); sequence records likewise.
void Sequence_LoadCurves(const std::vector<CurveRecord>& records);
void Sequence_LoadSequences(const std::vector<SequenceRecord>& records);
// Fills a sequence from its record (nothing for an empty record).
void Sequence_LoadRecord(CSequence* sequence, const SequenceRecord& record);
// Each sprite whose record holds a sequence gets it as a sequence of its own
// (origin taken from it, kept by the collector's global container); false with
// *error when a record does not fit the file.
bool Sequence_LoadSpriteSequences(const GameDataView& file, std::string* error);
// Empties the tables and sets the ACRV and SEQN readers, and adds the sprites'
// sequences to the SPRT reader set before it; a chunk whose records do not fit
// the file fails the load with "Error on load".
void Sequence_InstallReaders(GameData& data);
// Once the scripts are prepared: each sequence's bound event functions become
// methods in its members "event_create" ... "event_async_system", and each moment
// key's function name becomes a method in its member "event" (the name goes; an
// unknown name leaves "event" at -1).
void Sequence_PrepareAll();
