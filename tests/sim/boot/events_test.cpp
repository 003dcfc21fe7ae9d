// Events, event groups, timers and the task priority levels that order notifications.
#include "sim/boot/event_system.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

constexpr EFI_GUID kGroup = {0x6A0C0000, 0x0005, 0x0005, {1, 2, 3, 4, 5, 6, 7, 8}};

class EventsTest : public FirmwareTest {
 protected:
  struct Listener {
    EventsTest* test;
    std::string name;
  };

  // Logs "name@tpl" each time the event's notify function runs.
  EFI_EVENT NotifyEvent(const std::string& name, EFI_TPL tpl, const EFI_GUID* group = nullptr,
                        UINT32 type = EVT_NOTIFY_SIGNAL) {
    listeners_.push_back(std::make_unique<Listener>(Listener{this, name}));
    EFI_EVENT event = nullptr;
    EXPECT_STATUS(EFI_SUCCESS, bs->CreateEventEx(type, tpl, Log, listeners_.back().get(), group, &event));
    return event;
  }

  static void EFIAPI Log(EFI_EVENT, void* context) {
    auto* listener = static_cast<Listener*>(context);
    listener->test->log.push_back(listener->name + "@" + std::to_string(listener->test->firmware_.CurrentTpl()));
  }

  std::vector<std::string> log;

 private:
  std::vector<std::unique_ptr<Listener>> listeners_;
};

struct CreateCase {
  const char* name;
  UINT32 type;
  EFI_TPL tpl;
  bool notify;
  const EFI_GUID* group;
  EFI_STATUS expected;
};

TEST_F(EventsTest, CreateChecksTypeLevelAndNotifyFunction) {
  const CreateCase cases[] = {
      {"signal event", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, true, nullptr, EFI_SUCCESS},
      {"signal event in a group", EVT_NOTIFY_SIGNAL, TPL_NOTIFY, true, &kGroup, EFI_SUCCESS},
      {"wait event", EVT_NOTIFY_WAIT, TPL_NOTIFY, true, nullptr, EFI_SUCCESS},
      {"level between the named ones", EVT_NOTIFY_SIGNAL, TPL_CALLBACK + 1, true, nullptr, EFI_SUCCESS},
      {"plain event needs neither", 0, 0, false, nullptr, EFI_SUCCESS},
      {"timer event", EVT_TIMER, 0, false, nullptr, EFI_SUCCESS},
      {"exit-boot-services type", EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, true, nullptr, EFI_SUCCESS},
      {"exit-boot-services type in a group", EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, true, &kGroup,
       EFI_INVALID_PARAMETER},
      {"signal event without notify function", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, false, nullptr, EFI_INVALID_PARAMETER},
      {"notify at TPL_APPLICATION", EVT_NOTIFY_SIGNAL, TPL_APPLICATION, true, nullptr, EFI_INVALID_PARAMETER},
      {"notify at TPL_HIGH_LEVEL", EVT_NOTIFY_WAIT, TPL_HIGH_LEVEL, true, nullptr, EFI_INVALID_PARAMETER},
      {"wait and signal at once", EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, true, nullptr,
       EFI_INVALID_PARAMETER},
      {"unknown type bit", EVT_NOTIFY_SIGNAL | 0x1000, TPL_CALLBACK, true, nullptr, EFI_INVALID_PARAMETER},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    EFI_EVENT event = nullptr;
    EXPECT_STATUS(c.expected, bs->CreateEventEx(c.type, c.tpl, c.notify ? Log : nullptr, nullptr, c.group, &event));
    EXPECT_EQ(c.expected == EFI_SUCCESS, event != nullptr);
  }
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Log, nullptr, nullptr));
  EXPECT_EQ(7u, firmware_.OpenEvents());
}

TEST_F(EventsTest, RestoreTplRunsNotificationsHighestLevelFirstEachAtItsLevel) {
  EFI_EVENT callback1 = NotifyEvent("callback1", TPL_CALLBACK);
  EFI_EVENT notify = NotifyEvent("notify", TPL_NOTIFY);
  EFI_EVENT callback2 = NotifyEvent("callback2", TPL_CALLBACK);
  EFI_EVENT nine = NotifyEvent("nine", 9);
  EFI_TPL old = bs->RaiseTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(TPL_APPLICATION, old);
  for (EFI_EVENT event : {callback1, notify, callback2, nine}) bs->SignalEvent(event);
  EXPECT_TRUE(log.empty());
  bs->RestoreTPL(old);
  EXPECT_EQ((std::vector<std::string>{"notify@16", "nine@9", "callback1@8", "callback2@8"}), log);
  EXPECT_EQ(TPL_APPLICATION, firmware_.CurrentTpl());
}

TEST_F(EventsTest, SignalRunsAtOnceOnlyFromALowerLevel) {
  EFI_EVENT callback = NotifyEvent("callback", TPL_CALLBACK);
  EFI_EVENT notify = NotifyEvent("notify", TPL_NOTIFY);
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(callback));
  EXPECT_EQ(std::vector<std::string>{"callback@8"}, log);

  EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(callback));
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(notify));
  EXPECT_EQ((std::vector<std::string>{"callback@8", "notify@16"}), log);
  EXPECT_EQ(TPL_CALLBACK, firmware_.CurrentTpl());
  bs->RestoreTPL(old);
  EXPECT_EQ((std::vector<std::string>{"callback@8", "notify@16", "callback@8"}), log);
}

TEST_F(EventsTest, PendingNotificationIsQueuedOnce) {
  EFI_EVENT event = NotifyEvent("event", TPL_CALLBACK);
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(event));
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(event));
  bs->RestoreTPL(old);
  EXPECT_EQ(1u, log.size());
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(event));
  EXPECT_EQ(2u, log.size());
}

TEST_F(EventsTest, NotifyFunctionsNestByLevel) {
  struct Chain {
    std::vector<std::string>* log;
    EFI_BOOT_SERVICES* bs;
    EFI_EVENT inner;
  } chain{&log, bs, NotifyEvent("inner", TPL_NOTIFY)};
  EFI_EVENT outer = nullptr;
  auto outer_notify = [](EFI_EVENT, void* context) __attribute__((ms_abi)) {
    auto* c = static_cast<Chain*>(context);
    c->log->push_back("outer begins");
    EXPECT_STATUS(EFI_SUCCESS,
                  c->bs->SignalEvent(c->inner));  // runs before SignalEvent returns: it is above TPL_CALLBACK
    c->log->push_back("outer ends");
  };
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, outer_notify, &chain, &outer));
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(outer));
  EXPECT_EQ((std::vector<std::string>{"outer begins", "inner@16", "outer ends"}), log);
}

TEST_F(EventsTest, SignallingAGroupMemberSignalsTheWholeGroup) {
  EFI_EVENT first = NotifyEvent("first", TPL_CALLBACK, &kGroup);
  NotifyEvent("second", TPL_NOTIFY, &kGroup);
  NotifyEvent("outsider", TPL_CALLBACK);
  EFI_EVENT closed = NotifyEvent("closed", TPL_CALLBACK, &kGroup);
  ASSERT_STATUS(EFI_SUCCESS, bs->CloseEvent(closed));
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(first));
  EXPECT_EQ((std::vector<std::string>{"second@16", "first@8"}), log);
}

TEST_F(EventsTest, ClosingAPendingEventDropsItsNotification) {
  EFI_EVENT event = NotifyEvent("event", TPL_CALLBACK);
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(event));
  ASSERT_STATUS(EFI_SUCCESS, bs->CloseEvent(event));
  bs->RestoreTPL(old);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(0u, firmware_.OpenEvents());
}

// A caller that uses an event it has closed is a caller with a mistake, whichever service it asks.
TEST_F(EventsTest, UsingAnEventThatIsNotOpenIsAFault) {
  struct UseCase {
    const char* service;
    EFI_STATUS (*use)(EFI_BOOT_SERVICES* bs, EFI_EVENT event);
  };
  const UseCase cases[] = {
      {"CloseEvent", [](EFI_BOOT_SERVICES* bs, EFI_EVENT event) { return bs->CloseEvent(event); }},
      {"SignalEvent", [](EFI_BOOT_SERVICES* bs, EFI_EVENT event) { return bs->SignalEvent(event); }},
      {"RegisterProtocolNotify",
       [](EFI_BOOT_SERVICES* bs, EFI_EVENT event) {
         void* registration = nullptr;
         return bs->RegisterProtocolNotify(&kProtocolA, event, &registration);
       }},
  };
  EFI_EVENT event = NotifyEvent("event", TPL_CALLBACK);
  ASSERT_STATUS(EFI_SUCCESS, bs->CloseEvent(event));
  for (const UseCase& c : cases) {
    SCOPED_TRACE(c.service);
    size_t faults_before = firmware_.Faults().size();
    EXPECT_STATUS(EFI_INVALID_PARAMETER, c.use(bs, event));
    std::vector<std::string> faults = firmware_.Faults();
    EXPECT_EQ(std::vector<std::string>{std::string(c.service) + " of ev1, which is not open"},
              std::vector<std::string>(faults.begin() + faults_before, faults.end()));
  }
  EXPECT_EQ(std::size(cases), EffectTexts(sim::EffectKind::Fault).size());
  EXPECT_TRUE(log.empty());
  ForgiveFaults();
}

TEST_F(EventsTest, EventsLeaveEffects) {
  EFI_EVENT event = NotifyEvent("event", TPL_CALLBACK, &kGroup);
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(event));
  EXPECT_STATUS(EFI_SUCCESS, bs->CloseEvent(event));
  std::string group = sim::GuidText(kGroup);
  EXPECT_EQ(std::vector<std::string>{"ev1 type 0x200 tpl 8 group " + group},
            EffectTexts(sim::EffectKind::EventCreated));
  EXPECT_EQ(std::vector<std::string>{"ev1 group " + group}, EffectTexts(sim::EffectKind::EventSignalled));
  EXPECT_EQ(std::vector<std::string>{"ev1"}, EffectTexts(sim::EffectKind::EventClosed));
}

TEST_F(EventsTest, LevelMisuseIsAFaultAndLeavesTheLevelAlone) {
  EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
  EXPECT_EQ(TPL_NOTIFY, bs->RaiseTPL(TPL_CALLBACK));
  EXPECT_EQ(TPL_NOTIFY, firmware_.CurrentTpl());
  bs->RestoreTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(TPL_NOTIFY, firmware_.CurrentTpl());
  bs->RestoreTPL(old);
  EXPECT_EQ((std::vector<std::string>{"RaiseTPL to 8 from 16", "RestoreTPL to 31 from 16"}), firmware_.Faults());
  ForgiveFaults();
}

TEST_F(EventsTest, ServicesCalledAboveTheirLevelAreFaults) {
  EFI_TPL old = bs->RaiseTPL(TPL_HIGH_LEVEL);
  void* buffer = nullptr;
  EXPECT_STATUS(EFI_SUCCESS, bs->AllocatePool(EfiBootServicesData, 8, &buffer));
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePool(buffer));
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(1));  // allowed at any level
  bs->RestoreTPL(old);
  EXPECT_EQ((std::vector<std::string>{"AllocatePool called at TPL 31, above its limit 16",
                                      "FreePool called at TPL 31, above its limit 16"}),
            firmware_.Faults());
  ForgiveFaults();
}

TEST_F(EventsTest, CheckEventReportsAndClearsTheSignalledState) {
  EFI_EVENT plain = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEvent(0, 0, nullptr, nullptr, &plain));
  EXPECT_STATUS(EFI_NOT_READY, bs->CheckEvent(plain));
  EXPECT_STATUS(EFI_SUCCESS, bs->SignalEvent(plain));
  EXPECT_STATUS(EFI_SUCCESS, bs->CheckEvent(plain));
  EXPECT_STATUS(EFI_NOT_READY, bs->CheckEvent(plain));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->CheckEvent(NotifyEvent("signal", TPL_CALLBACK)));
}

TEST_F(EventsTest, CheckEventGivesAWaitEventsSourceAChanceToSignalIt) {
  EFI_EVENT event = nullptr;
  auto signal_self = [](EFI_EVENT self, void* context) __attribute__((ms_abi)) {
    EXPECT_STATUS(EFI_SUCCESS, static_cast<EFI_BOOT_SERVICES*>(context)->SignalEvent(self));
  };
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, signal_self, bs, &event));
  EXPECT_STATUS(EFI_SUCCESS, bs->CheckEvent(event));
  EFI_EVENT silent = NotifyEvent("silent", TPL_CALLBACK, nullptr, EVT_NOTIFY_WAIT);
  EXPECT_STATUS(EFI_NOT_READY, bs->CheckEvent(silent));
  EXPECT_EQ(std::vector<std::string>{"silent@8"}, log);
}

TEST_F(EventsTest, TimersFireAsTheSimulatedClockAdvances) {
  EFI_EVENT relative = NotifyEvent("relative", TPL_CALLBACK, nullptr, EVT_TIMER | EVT_NOTIFY_SIGNAL);
  EFI_EVENT periodic = NotifyEvent("periodic", TPL_NOTIFY, nullptr, EVT_TIMER | EVT_NOTIFY_SIGNAL);
  ASSERT_STATUS(EFI_SUCCESS, bs->SetTimer(relative, TimerRelative, 15'000));  // 1.5 ms in 100 ns units
  ASSERT_STATUS(EFI_SUCCESS, bs->SetTimer(periodic, TimerPeriodic, 10'000));  // every millisecond
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(999));
  EXPECT_TRUE(log.empty());
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(1));
  EXPECT_EQ(std::vector<std::string>{"periodic@16"}, log);
  // Each timer is delivered when it comes due, within one Stall as well.
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(1000));
  EXPECT_EQ((std::vector<std::string>{"periodic@16", "relative@8", "periodic@16"}), log);
  ASSERT_STATUS(EFI_SUCCESS, bs->SetTimer(periodic, TimerCancel, 0));
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(5000));
  EXPECT_EQ(3u, log.size());
  // A relative timer of 0 comes due at the next tick of the timer.
  ASSERT_STATUS(EFI_SUCCESS, bs->SetTimer(relative, TimerRelative, 0));
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(sim::EventSystem::kTimerTickNs / 1000 - 1));
  EXPECT_EQ(3u, log.size());
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(1));
  EXPECT_EQ(4u, log.size());
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->SetTimer(NotifyEvent("no timer", TPL_CALLBACK), TimerRelative, 1));
}

TEST_F(EventsTest, APeriodicTimerIsNotifiedForEveryPeriodOfALongStall) {
  EFI_EVENT periodic = NotifyEvent("periodic", TPL_CALLBACK, nullptr, EVT_TIMER | EVT_NOTIFY_SIGNAL);
  ASSERT_STATUS(EFI_SUCCESS, bs->SetTimer(periodic, TimerPeriodic, 10'000));  // every millisecond
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(5500));
  EXPECT_EQ(5u, log.size());
  // At the timer's level the notification waits, and the periods that pass meanwhile add none.
  EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(5000));
  EXPECT_EQ(5u, log.size());
  bs->RestoreTPL(old);
  EXPECT_EQ(6u, log.size());
}

// The timer interrupt is held off while the interrupt flag is clear and at TPL_HIGH_LEVEL; what
// came due meanwhile is delivered, once, when it can be taken again.
TEST_F(EventsTest, TimersWaitForInterruptsAndALevelBelowHigh) {
  EFI_EVENT periodic = NotifyEvent("periodic", TPL_NOTIFY, nullptr, EVT_TIMER | EVT_NOTIFY_SIGNAL);
  ASSERT_STATUS(EFI_SUCCESS, bs->SetTimer(periodic, TimerPeriodic, 10'000));  // every millisecond
  auto timer_signals = [&] { return EffectTexts(sim::EffectKind::EventSignalled).size(); };

  firmware_.Hardware().SetInterruptsEnabled(false);
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(3000));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(0u, timer_signals());
  firmware_.Hardware().SetInterruptsEnabled(true);
  EXPECT_EQ(std::vector<std::string>{"periodic@16"}, log);
  EXPECT_EQ(1u, timer_signals());

  EFI_TPL old = bs->RaiseTPL(TPL_HIGH_LEVEL);
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(3000));
  EXPECT_EQ(1u, timer_signals());
  bs->RestoreTPL(old);
  EXPECT_EQ((std::vector<std::string>{"periodic@16", "periodic@16"}), log);
  EXPECT_EQ(2u, timer_signals());
}

TEST_F(EventsTest, WaitForEventRunsTheClockToTheSignal) {
  EFI_EVENT timer = nullptr;
  EFI_EVENT never = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer));
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEvent(0, 0, nullptr, nullptr, &never));
  ASSERT_STATUS(EFI_SUCCESS, bs->SetTimer(timer, TimerRelative, 250'000));  // 25 ms
  EFI_EVENT events[] = {never, timer};
  UINTN index = 99;
  uint64_t before = firmware_.Hardware().NowNanoseconds();
  ASSERT_STATUS(EFI_SUCCESS, bs->WaitForEvent(2, events, &index));
  EXPECT_EQ(1u, index);
  EXPECT_EQ(25'000'000u, firmware_.Hardware().NowNanoseconds() - before);
  EXPECT_TRUE(firmware_.Faults().empty());

  EXPECT_STATUS(EFI_TIMEOUT, bs->WaitForEvent(1, &never, &index));
  EXPECT_EQ(1u, firmware_.Faults().size());
  EFI_EVENT signal = NotifyEvent("signal", TPL_CALLBACK);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->WaitForEvent(1, &signal, &index));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->WaitForEvent(0, events, &index));
  EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  EXPECT_STATUS(EFI_UNSUPPORTED, bs->WaitForEvent(1, &never, &index));
  bs->RestoreTPL(old);
  ForgiveFaults();
}

TEST_F(EventsTest, ExitBootServicesSignalsItsGroup) {
  NotifyEvent("ex", TPL_NOTIFY, &EFI_EVENT_GROUP_EXIT_BOOT_SERVICES);
  NotifyEvent("typed", TPL_CALLBACK, nullptr, EVT_SIGNAL_EXIT_BOOT_SERVICES);
  NotifyEvent("other", TPL_CALLBACK, &kGroup);
  ASSERT_STATUS(EFI_SUCCESS, bs->ExitBootServices(firmware_.FirmwareImageHandle(), 0));
  EXPECT_EQ((std::vector<std::string>{"ex@16", "typed@8"}), log);
  EXPECT_TRUE(firmware_.BootServicesExited());
}

}  // namespace
}  // namespace sim_test
