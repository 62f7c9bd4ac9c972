// The in-process message manager: listeners subscribe by message class and
// SendMessage broadcasts synchronously on the sender's thread to the listeners
// of the message's class and of its ancestors (own class first, then each
// ancestor's, in subscription order within a class).
//
//   int id = rtl::TMessageManager::DefaultManager()->SubscribeToMessage(
//       TkLiveWatchesMessage::StaticClass(),
//       [](rtl::TObject* Sender, rtl::TMessageBase* M) { ... });
//   rtl::TMessageManager::DefaultManager()->SendMessage(this, new TkLiveWatchesMessage());
//
// Subscribing and unsubscribing are thread-safe and may happen during a
// broadcast: a listener removed during a broadcast is not called afterwards
// (within that broadcast too); one added during a broadcast is called from the
// next one on. A listener running on another thread at the moment it is
// removed finishes that call.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "rtl/event.h"
#include "rtl/object.h"

namespace rtl {

// Base of every message.
class TMessageBase : public TObject {
  RTL_CLASS(TMessageBase, TObject)
};

// A message carrying one value.
template <class T>
class TMessage : public TMessageBase {
 public:
  explicit TMessage(T value = T()) : FValue(std::move(value)) {}
  const T& Value() const { return FValue; }

 private:
  T FValue;
};

using TMessageListener = std::function<void(TObject* Sender, TMessageBase* M)>;
using TMessageListenerMethod = TEvent<void(TObject* Sender, TMessageBase* M)>;

class TMessageManager : public TObject {
  RTL_CLASS(TMessageManager, TObject)
  TMessageManager() = default;
  ~TMessageManager() override;

  // The process-wide manager; never freed.
  static TMessageManager* DefaultManager();

  // Returns the subscription id (positive, unique within this manager).
  int SubscribeToMessage(TClass AMessageClass, TMessageListener AListener);
  int SubscribeToMessage(TClass AMessageClass, TMessageListenerMethod AListenerMethod);
  template <class M>
  int SubscribeToMessage(TMessageListener AListener) {
    return SubscribeToMessage(M::StaticClass(), std::move(AListener));
  }

  // Unknown ids and handlers are ignored.
  void Unsubscribe(TClass AMessageClass, int SubscriptionId);
  void Unsubscribe(TClass AMessageClass, const TMessageListenerMethod& AListenerMethod);

  // Broadcasts AMessage on the calling thread; with ADispose the message is
  // freed afterwards, also when a listener raises (the exception then reaches
  // the caller and the remaining listeners are not called).
  void SendMessage(const TObject* Sender, TMessageBase* AMessage, bool ADispose = true);

  // Number of live subscriptions to exactly this class.
  int SubscriptionCount(TClass AMessageClass) const;

 private:
  struct TEntry {
    int id = 0;
    TMessageListener fn;
    TMessageListenerMethod method;
    std::atomic<bool> removed{false};
  };
  int Add(TClass c, std::shared_ptr<TEntry> e);

  mutable std::mutex FLock;
  std::map<TClass, std::vector<std::shared_ptr<TEntry>>> FListeners;
  int FNextId = 0;
};

}  // namespace rtl
