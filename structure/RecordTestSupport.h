// Test support for record tests: a memory stream to write into and read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/MessageError.h"
#include "io/FileHeader.h"
#include "io/MemStreamTestSupport.h"
#include "io/TInOut.h"

// Runs fn and expects it to throw the "Not a valid ... file" refusal, as the typed error of
// that message.
template <typename Fn>
void ExpectRefused(Fn fn, const char* what) {
  try {
    fn();
    ADD_FAILURE() << what << ": not refused";
  } catch (const TMessageError& e) {
    EXPECT_EQ(e.Id(), kMessageNotValidFile) << what;
    EXPECT_NE(std::string(e.what()).find("Not a valid"), std::string::npos) << what << ": " << e.what();
  } catch (const std::logic_error& e) {
    ADD_FAILURE() << what << ": refused without the message's id: " << e.what();
  }
}
