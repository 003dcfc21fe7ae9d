// One member of a firmware service table replaced for a scope, for tests that must see or
// steer a single call the driver makes; the firmware's own member is put back at scope exit.
#pragma once

template <class Service>
class ServiceOverride {
 public:
  ServiceOverride(Service& member, Service replacement) : member_(member), original_(member) { member_ = replacement; }
  ~ServiceOverride() { member_ = original_; }
  ServiceOverride(const ServiceOverride&) = delete;
  ServiceOverride& operator=(const ServiceOverride&) = delete;

 private:
  Service& member_;
  Service original_;
};
