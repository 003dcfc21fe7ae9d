// The models whose EFIAPI members have no `this` find the model they serve among the live ones
// of their kind: the most recently built, or the one whose interface `This` is. A member called
// while no model of its kind is alive (through a pointer kept past its model) is a fault of the
// simulation: it is recorded with the live firmware, and the member answers as one that serves
// nothing would.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace sim {

// Records "`member` called with no model alive" as a fault of the live firmware.
void RecordNoModelAlive(std::string_view member);

// A model holds one as its last member: it is live from then until it starts to go.
template <class Model>
class LiveModel {
 public:
  explicit LiveModel(Model* model) : model_(model) { Live().push_back(model); }
  ~LiveModel() { std::erase(Live(), model_); }
  LiveModel(const LiveModel&) = delete;
  LiveModel& operator=(const LiveModel&) = delete;

  // The model `member` serves; null when none is alive, which is recorded.
  static Model* Newest(std::string_view member) {
    if (!Live().empty()) return Live().back();
    RecordNoModelAlive(member);
    return nullptr;
  }
  // The live model `is_it` picks (the one whose interface a member's This is); null for none.
  template <class Predicate>
  static Model* Find(Predicate is_it) {
    auto found = std::find_if(Live().begin(), Live().end(), is_it);
    return found == Live().end() ? nullptr : *found;
  }

 private:
  static std::vector<Model*>& Live() {
    static std::vector<Model*> live;
    return live;
  }

  Model* model_;
};

}  // namespace sim
