// The interface of every class that writes itself into the member-id value stream (CSerializer).
#pragma once

namespace kavelin {

class CSerializer;

class ISerializable {
 public:
  virtual ~ISerializable() = default;
  // Writes the members, each with an id unique within the class, into the scope the stream opened for this object.
  virtual void serialize(CSerializer& stream) const = 0;
  // Reads the members back by id. Members must be read in the order they are written, and new members only
  // appended: objects inside containers carry no length in the trailing-index form, so the next element starts where
  // this one's reading stopped. A retired member is still read (into a dummy) so later elements stay in place.
  virtual void deserialize(CSerializer& stream) = 0;
};

}  // namespace kavelin
