// OSC networking is installed with the program: an ensemble's teardown stops the socket layer.
#include <gtest/gtest.h>

#include <memory>

#include "app/Startup.h"
#include "osc/UDPSocket.h"
#include "structure/TEnsemble.h"

namespace {

TEST(OscStartup, AnEnsembleTeardownStopsTheSocketLayer) {
  ASSERT_TRUE(app::StartProgram());
  ASSERT_TRUE(UDP::Startup());
  auto ensemble = std::make_unique<TEnsemble>(nullptr);
  EXPECT_TRUE(UDP::IsStarted());
  ensemble.reset();
  EXPECT_FALSE(UDP::IsStarted());
}

}  // namespace
