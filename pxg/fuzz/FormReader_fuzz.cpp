// Fuzz target: the form description reader. Any input must read or be refused without a crash
// or a leak; a form that reads writes a description that reads again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pxg/Controls.h"
#include "pxg/Form.h"
#include "pxg/Library.h"
#include "pxg/ListControl.h"
#include "pxg/TreeControl.h"
#include "pxg/Selector.h"
#include "pxg/SubFormControl.h"
#include "pxg/TextEdit.h"
#include "pxg/ValueEdit.h"
#include "qb/Storage.h"

namespace {

// Registers the control types the reader can create. It returns a value only so that it can
// initialise a static.
bool Setup() {
  VM::QB::InitRegions();
  VM::PXG::GenericControl::registerClass();
  VM::PXG::LabelControl::registerClass();
  VM::PXG::LevelMonitorControl::registerClass();
  VM::PXG::ListControl::registerClass();
  VM::PXG::TreeControl::registerClass();
  VM::PXG::SubFormControl::registerClass();
  VM::PXG::SelectorControl::registerClass();
  VM::PXG::TextEditControl::registerClass();
  VM::PXG::ValueEditControl::registerClass();
  return true;
}

// A form that was read must also be writable, so a failed write traps and counts as a finding.
std::vector<uint8_t> Write(VM::PXG::Form& form) {
  VM::QB::MemoryStorage storage;
  storage.openOwned(3, 0, 256);
  VM::QB::BinaryStream stream(&storage);
  if (!form.writeTo(stream)) __builtin_trap();
  // The bytes are copied out because the storage ends with this function.
  return {storage.data(), storage.data() + storage.usedSize()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A function static is initialised once, so the setup runs on the first input and not again.
  static const bool ready = Setup();
  (void)ready;
  std::vector<uint8_t> bytes(data, data + size);
  VM::QB::MemoryStorage storage;
  // An empty input is passed as a null buffer of size 0.
  storage.openBuffer(1, bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned>(bytes.size()));
  VM::QB::BinaryStream stream(&storage);
  VM::PXG::Form form;
  // Refusing an input is a normal outcome and ends the run quietly.
  if (!form.readFrom(stream)) return 0;
  const std::vector<uint8_t> written = Write(form);
  // Read from a second copy, so written stays untouched for the comparison.
  std::vector<uint8_t> rereading = written;
  VM::QB::MemoryStorage again;
  again.openBuffer(1, rereading.data(), static_cast<unsigned>(rereading.size()));
  VM::QB::BinaryStream in(&again);
  VM::PXG::Form copy;
  // The two written descriptions are compared, not the input, which may differ from what the
  // writer produces.
  if (!copy.readFrom(in) || Write(copy) != written) __builtin_trap();
  return 0;
}
