// The program's own event messages: their texts, the row of each box's top
// edge and its colour, all in one place. Warnings are shown on dark red, good
// news on green; the task's conditions are shown by ShowConditions (help.h).
#pragma once

#include <cstdint>
#include <vector>

namespace dialogs {

enum class Message {
  kPredictFirst,         // a launch before the pupil has said where the ship will land
  kOffTheEdge,           // a move that would leave the field
  kLegDone,              // a leg of the route sailed
  kRouteDone,            // the last leg sailed
  kBaseWithInstruments,  // a floating base reached, in a task with instruments
  kBase,                 // a floating base reached, in a task without them
  kSubmarine,            // a hidden base found
  kFuelOut,              // the fuel used up
};

struct MessageLook {
  int16_t top;   // screen row of the box's top edge
  uint8_t back;  // the box's colour
};

// The message's lines as a line list, and where and in what colour it shows.
std::vector<uint8_t> MessageLines(Message message);
MessageLook LookOf(Message message);

// Shows the message box of an event and waits for a key (ShowMessage).
void ShowSystemMessage(Message message);

}  // namespace dialogs
