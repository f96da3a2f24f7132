// The control parameter's sub-record of the module record, its id list and OSC list records, and
// the module-record hook that carries the control parameters of a module.
#pragma once

#include <cstdint>

class TInOut;
class TCtrlParam;
struct TCtrlIdList;
struct TOscTargetList;

// Sub-record version written; 1..11 are read, higher versions as 11.
constexpr int32_t kCtrlParamRecordVersion = 11;
constexpr int32_t kCtrlIdListVersion = 1;
constexpr int32_t kOscListVersion = 2;

// The stream operators of the record (TCtrlParam::Write and Read).
TInOut& operator<<(TInOut& s, const TCtrlParam& param);
TInOut& operator>>(TInOut& s, TCtrlParam& param);

// Reads the sub-records of a module's parameters one after the other and applies them only when
// all of them read cleanly (TCtrlParam::Read is this for one parameter). Throws message 20003 on a
// damaged record; no parameter is changed then.
void ReadCtrlParamRecords(TInOut& s, TCtrlParam* const* params, int32_t count);

// The id list record: version 1, the count (0..16), 16 slots (-1 free). Reading compacts the ids
// to the front. Throws message 20003 on a damaged record; the list is then unchanged.
void WriteCtrlIdList(TInOut& s, const TCtrlIdList& list);
void ReadCtrlIdList(TInOut& s, TCtrlIdList& list);

// The OSC list record: version 2, the OSC-enable flag, up to 16 target names, up to 8 sources
// (address, arity 1..64). Version 1 holds the targets only. Throws message 20003 on a damaged
// record; the list is then unchanged.
void WriteOscTargetList(TInOut& s, const TOscTargetList& list);
void ReadOscTargetList(TInOut& s, TOscTargetList& list);

// Installs the module-record hook of the control parameters and the builder's control-parameter
// passes (RegisterControlBuildHooks). At program start-up.
void RegisterControlRecordHooks();
