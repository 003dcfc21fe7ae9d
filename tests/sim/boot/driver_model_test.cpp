// ConnectController and DisconnectController driving driver bindings.
#include "tests/sim/firmware_fixture.h"
#include "tests/sim/toy_driver.h"

namespace sim_test {
namespace {

using DriverModelTest = FirmwareTest;

TEST_F(DriverModelTest, ConnectTriesNamedDriversFirstThenByDescendingVersion) {
  std::vector<std::string> journal;
  ToyDriver low(firmware_, kProtocolA, 0x10), high(firmware_, kProtocolB, 0x20), named(firmware_, kProtocolC, 0x5);
  ToyDriver same_as_low(firmware_, kProtocolA, 0x10);
  for (auto [driver, name] : {std::pair{&low, "low"}, {&high, "high"}, {&named, "named"}, {&same_as_low, "twin"}}) {
    driver->journal = &journal;
    driver->name = name;
  }
  EFI_HANDLE controller = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallMultipleProtocolInterfaces(&controller, &kProtocolA, nullptr, &kProtocolB,
                                                                   nullptr, &kProtocolC, nullptr, nullptr));
  EFI_HANDLE first[] = {named.handle, nullptr};
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(controller, first, nullptr, FALSE));
  // The twin of `low` finds the protocol taken by `low` and is not started.
  EXPECT_EQ((std::vector<std::string>{"named Supported #6", "named Start #6", "high Supported #6", "high Start #6",
                                      "low Supported #6", "low Start #6", "twin Supported #6"}),
            journal);
}

// The consumer is asked first and finds nothing; the producer's Start adds what it needs.
TEST_F(DriverModelTest, ConnectAsksEveryDriverAgainAfterEachStart) {
  std::vector<std::string> journal;
  ToyDriver consumer(firmware_, kProtocolB, 0x20), producer(firmware_, kProtocolA, 0x10);
  producer.produced = &kProtocolB;
  for (auto [driver, name] : {std::pair{&consumer, "consumer"}, {&producer, "producer"}}) {
    driver->journal = &journal;
    driver->name = name;
  }
  EFI_HANDLE controller = NewHandle(kProtocolA);
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(controller, nullptr, nullptr, FALSE));
  EXPECT_EQ((std::vector<std::string>{"consumer Supported #4", "producer Supported #4", "producer Start #4",
                                      "consumer Supported #4", "consumer Start #4"}),
            journal);
}

TEST_F(DriverModelTest, ConnectResultTellsWhetherADriverStarted) {
  EFI_HANDLE controller = NewHandle(kProtocolA);
  EXPECT_STATUS(EFI_NOT_FOUND, bs->ConnectController(controller, nullptr, nullptr, FALSE));  // no drivers at all
  ToyDriver other(firmware_, kProtocolB);
  EXPECT_STATUS(EFI_NOT_FOUND, bs->ConnectController(controller, nullptr, nullptr, FALSE));
  EXPECT_EQ(std::vector<std::string>{"Supported #2"}, other.calls);
  EFI_DEVICE_PATH_PROTOCOL* end = Path("");
  EXPECT_STATUS(EFI_SUCCESS, bs->ConnectController(controller, nullptr, end, FALSE));

  ToyDriver failing(firmware_, kProtocolA);
  failing.start_result = EFI_DEVICE_ERROR;
  EXPECT_STATUS(EFI_NOT_FOUND, bs->ConnectController(controller, nullptr, nullptr, FALSE));
  ToyDriver working(firmware_, kProtocolA);
  EXPECT_STATUS(EFI_SUCCESS, bs->ConnectController(controller, nullptr, nullptr, FALSE));
  EXPECT_EQ((std::vector<std::string>{"Supported #2", "Start #2"}), working.calls);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->ConnectController(nullptr, nullptr, nullptr, FALSE));
}

TEST_F(DriverModelTest, RecursiveConnectOffersTheChildrenToDrivers) {
  ToyDriver bus(firmware_, kProtocolA, 0x20);
  bus.children_per_start = 2;
  ToyDriver leaf(firmware_, kChildTag, 0x10);
  EFI_HANDLE controller = NewHandle(kProtocolA);
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(controller, nullptr, nullptr, TRUE));
  ASSERT_EQ(2u, bus.children.size());
  EXPECT_EQ((std::vector<std::string>{"Supported #4", "Supported #5", "Start #5", "Supported #6", "Start #6"}),
            leaf.calls);
}

TEST_F(DriverModelTest, DisconnectStopsTheChildrenAndThenTheDriver) {
  ToyDriver bus(firmware_, kProtocolA);
  bus.children_per_start = 2;
  EFI_HANDLE controller = NewHandle(kProtocolA);
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(controller, nullptr, nullptr, FALSE));
  EXPECT_STATUS(EFI_SUCCESS, bs->DisconnectController(controller, nullptr, nullptr));
  EXPECT_EQ((std::vector<std::string>{"Supported #3", "Start #3", "Stop #3 #4 #5", "Stop #3"}), bus.calls);
  EXPECT_TRUE(firmware_.OpenInfo(controller, kProtocolA).empty());
  EXPECT_EQ((std::vector<EFI_HANDLE>{firmware_.FirmwareImageHandle(), bus.handle, controller}), firmware_.Handles());
}

// Stopping the lower driver removes what the upper one holds, which already stops the upper
// driver; the disconnect must not stop it a second time.
TEST_F(DriverModelTest, DisconnectStopsNoDriverThatAlreadyLetGo) {
  ToyDriver lower(firmware_, kProtocolA, 0x20);
  ToyDriver upper(firmware_, kProtocolB, 0x10);
  lower.produced = &kProtocolB;
  EFI_HANDLE controller = NewHandle(kProtocolA);
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(controller, nullptr, nullptr, FALSE));
  ASSERT_EQ("Start " + firmware_.HandleName(controller), upper.calls.back());

  EXPECT_STATUS(EFI_SUCCESS, bs->DisconnectController(controller, nullptr, nullptr));
  EXPECT_EQ(std::count(upper.calls.begin(), upper.calls.end(), "Stop " + firmware_.HandleName(controller)), 1);
  EXPECT_TRUE(firmware_.OpenInfo(controller, kProtocolA).empty());
}

TEST_F(DriverModelTest, DisconnectingOneChildStopsTheDriverOnlyWithItsLastChild) {
  ToyDriver bus(firmware_, kProtocolA);
  bus.children_per_start = 2;
  EFI_HANDLE controller = NewHandle(kProtocolA);
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(controller, nullptr, nullptr, FALSE));
  EFI_HANDLE first = bus.children[0], second = bus.children[1];
  EFI_HANDLE stranger = NewHandle(kProtocolB);
  EXPECT_STATUS(EFI_SUCCESS, bs->DisconnectController(controller, bus.handle, first));
  EXPECT_EQ("Stop #3 #4", bus.calls.back());
  EXPECT_STATUS(EFI_SUCCESS, bs->DisconnectController(controller, bus.handle, stranger));  // not its child
  EXPECT_STATUS(EFI_SUCCESS, bs->DisconnectController(controller, bus.handle, second));
  EXPECT_EQ((std::vector<std::string>{"Supported #3", "Start #3", "Stop #3 #4", "Stop #3 #5", "Stop #3"}), bus.calls);
}

TEST_F(DriverModelTest, DisconnectOnlyAsksTheNamedDriver) {
  ToyDriver a(firmware_, kProtocolA), b(firmware_, kProtocolB);
  EFI_HANDLE controller = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallMultipleProtocolInterfaces(&controller, &kProtocolA, nullptr, &kProtocolB,
                                                                   nullptr, nullptr));
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(controller, nullptr, nullptr, FALSE));
  EXPECT_STATUS(EFI_SUCCESS, bs->DisconnectController(controller, b.handle, nullptr));
  EXPECT_EQ("Stop #4", b.calls.back());
  EXPECT_EQ("Start #4", a.calls.back());
  EXPECT_STATUS(EFI_SUCCESS, bs->DisconnectController(controller, b.handle, nullptr));  // not managing it any more
  EXPECT_EQ(3u, b.calls.size());
}

TEST_F(DriverModelTest, DisconnectFailsWhenADriverDoesNotLetGo) {
  ToyDriver refusing(firmware_, kProtocolA);
  refusing.stop_result = EFI_DEVICE_ERROR;
  EFI_HANDLE controller = NewHandle(kProtocolA);
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(controller, nullptr, nullptr, FALSE));
  EXPECT_STATUS(EFI_DEVICE_ERROR, bs->DisconnectController(controller, nullptr, nullptr));
  refusing.stop_result = EFI_SUCCESS;
  refusing.keep_on_stop = true;
  EXPECT_STATUS(EFI_DEVICE_ERROR, bs->DisconnectController(controller, nullptr, nullptr));
  EXPECT_EQ(1u, firmware_.OpenInfo(controller, kProtocolA).size());
}

TEST_F(DriverModelTest, DisconnectChecksItsHandles) {
  EFI_HANDLE controller = NewHandle(kProtocolA);
  EFI_HANDLE gone = NewHandle(kProtocolB);
  ASSERT_STATUS(EFI_SUCCESS, bs->UninstallProtocolInterface(gone, &kProtocolB, nullptr));
  EXPECT_STATUS(EFI_SUCCESS, bs->DisconnectController(controller, nullptr, nullptr));  // nothing manages it
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->DisconnectController(gone, nullptr, nullptr));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->DisconnectController(controller, gone, nullptr));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->DisconnectController(controller, nullptr, gone));
}

}  // namespace
}  // namespace sim_test
