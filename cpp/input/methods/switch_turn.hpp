#pragma once
// One typing call at a time, among every client of the display, asks the
// input methods and changes their switches and the record of them
// (input_method_record.hpp): between the question and the change another
// call would find a switch half made, or give one back under a call that has
// just found it made.
//
// The turn is the ownership of the selection QV_INPUT_METHOD_TURN by the
// call's Lender window, taken under the package's cross-process lock
// (cross_process_lock.hpp) while nobody owns it.
// The server lets it go with the window, however the process ends. It is
// held only while the input methods are asked, never while keys are typed.
#include "core/interrupt.hpp"
#include "input/keys/keycode_loans.hpp"

namespace qv::input {

class SwitchTurn {
 public:
  // Waits for the turn, `patience_s` at most (core::Error then), running
  // `check` meanwhile.
  SwitchTurn(const Lender& me, double patience_s, const core::InterruptCheck& check);
  ~SwitchTurn();
  SwitchTurn(const SwitchTurn&) = delete;
  SwitchTurn& operator=(const SwitchTurn&) = delete;

 private:
  Window window_;
};

}  // namespace qv::input
