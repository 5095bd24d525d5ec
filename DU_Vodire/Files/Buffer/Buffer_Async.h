// Asynchronous save and load of buffers: single requests, groups of files that a
// script opens and closes (buffer_async_group_begin / _end) and the group options.
// A request sits on the asynchronous request list; its work step runs in the next
// asynchronous phase of the step, does every file of the request through the save
// area and the file sandbox, and its completion posts the Save/Load event
// (sub-type 72) with "id", "status" (1 when every file succeeded) and "error".
//
// Main thread only. A load keeps its buffers' reference counts raised until it
// completes, so buffer_delete refuses them meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/IO/Async_Request.h"

struct ASYNC_SAVE_LOAD_REQ_CONTEXT;
// Called for a request dropped before its completion ran (game end frees the
// request list). It runs before a load's buffer counts are lowered and may take
// them over by setting m_RefsReleased. Main thread.
using BufferAsyncDropFn = void (*)(ASYNC_SAVE_LOAD_REQ_CONTEXT* request);

// One file of a request.
struct BufferAsyncJob {
  BufferAsyncJob* next = nullptr;
  int32_t buffer = -1;
  std::string name;
  std::vector<uint8_t> data;  // the bytes to save, copied when the save was asked for
  int32_t size = 0;           // bytes to save; for a load the count to copy, negative for all
  int32_t offset = 0;         // where the bytes came from, or for a load where they go
  intptr_t user = 0;          // for the caller's completion callback
  bool skip = false;          // a load skips a job marked so
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncProcessFn completion);
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

  BufferAsyncJob* m_pJobs = nullptr;
  std::string m_GroupName;
  bool m_IsSave = false;
  int32_t m_Status = 1;
  int32_t m_Error = 0;
  uint8_t m_IsGroup = 0;
  bool m_NoGroupFolder = false;
  void* m_pExtra = nullptr;
  bool m_RefsReleased = false;  // a load's buffers have had their counts lowered
  AsyncProcessFn m_Completion = nullptr;
  BufferAsyncDropFn m_OnDrop = nullptr;  // for the owner of a request dropped unfinished
  bool m_Completed = false;              // the completion has run
};

// Queue a save (the range's bytes are copied now) or a load of one file. In a
// group (inGroup) the job joins the open group and the result is -1; with no group
// open it is queued at once. groupName null means "default"; "" means no folder.
// Misuse raises its script error and gives -1. `dropped` is given to the request
// made (not to jobs that join a group).
int32_t Buffer_SaveAsync(int32_t index, const char* name, int32_t offset, int32_t size, AsyncProcessFn callback,
                         intptr_t user, void* extra, bool inGroup, const char* groupName,
                         BufferAsyncDropFn dropped = nullptr);
int32_t Buffer_LoadAsync(int32_t index, const char* name, int32_t offset, int32_t size, AsyncProcessFn callback,
                         intptr_t user, void* extra, bool inGroup, const char* groupName,
                         BufferAsyncDropFn dropped = nullptr);
bool Buffer_AsyncGroupIsOpen();
// Makes the request for a job list (which it takes over) and returns its id, or -1.
int32_t Buffer_QueueAsyncRequest(bool isSave, BufferAsyncJob* jobs, const char* groupName, bool fromGroupEnd,
                                 AsyncProcessFn callback, void* extra, bool clearGroupLists,
                                 BufferAsyncDropFn dropped = nullptr);
// The work step: every file of the request, once.
void Buffer_ProcessAsyncRequest(HTTP_REQ_CONTEXT* request);
// The default completion: lowers a load's buffer counts and posts the Save/Load map.
int32_t Buffer_FinishAsyncRequest(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);

// The built-ins (registered by Buffer_RegisterFunctions).
struct RValue;
struct CInstance;
void F_BufferSaveAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BufferLoadAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BufferAsyncGroupBegin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BufferAsyncGroupEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BufferAsyncGroupOption(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The group options as stored (nothing else in the runner reads them).
struct BufferAsyncGroupOptions {
  bool showDialog = true;
  bool ps5RetrySaveWhenNoSpace = true;
  bool ps5NoSpaceDialog = true;
  int32_t accountIndex = -1;
  int32_t savePadIndex = -1;
  int32_t saveSlotSize = -1;
  int32_t vitaOutOfSpaceMsg = 0;
  int32_t psCreateBackup = 0;
  std::string subtitle, slotTitle, ps4TitleId, ps4Fingerprint, ps5TitleId, ps5Fingerprint;
};
const BufferAsyncGroupOptions& Buffer_AsyncGroupOptions();
// Game end and tests: closes the group and frees the jobs of its lists.
void Buffer_AsyncReset();
// How many resets there have been (any thread): work that began before the last
// one belongs to a game that has ended and must post nothing more.
uint32_t Buffer_AsyncEpoch();
