// The one error type of the replay tool: a message that names the input and the place in it.
#pragma once

#include <stdexcept>
#include <string>

namespace Replay {

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Replay
