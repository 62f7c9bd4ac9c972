/*
 * Keeps listener entries per message class behind one mutex and hands out ids from a counter that
 * only grows. SubscribeToMessage wraps a listener in a shared entry and Add files it under its
 * class; Unsubscribe marks the entry removed and then drops it from the list. SendMessage copies
 * the matching entries while holding the lock and calls them after releasing it, so listeners may
 * subscribe or unsubscribe without deadlock.
 */
#include "rtl/messages.h"

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace rtl {

RTL_REGISTER(TMessageBase, "System.Messaging") {}
RTL_REGISTER(TMessageManager, "System.Messaging") {}

TMessageManager::~TMessageManager() = default;

TMessageManager* TMessageManager::DefaultManager() {
  // Allocated on the first call and never deleted, so the manager stays usable while static
  // objects are being destroyed.
  static TMessageManager* m = new TMessageManager();
  return m;
}

int TMessageManager::Add(TClass c, std::shared_ptr<TEntry> e) {
  std::lock_guard<std::mutex> g(FLock);
  // The id is taken while the lock is held, so ids start at 1 and never repeat.
  e->id = ++FNextId;
  FListeners[c].push_back(std::move(e));
  return FNextId;
}

int TMessageManager::SubscribeToMessage(TClass AMessageClass, TMessageListener AListener) {
  auto e = std::make_shared<TEntry>();
  e->fn = std::move(AListener);
  return Add(AMessageClass, std::move(e));
}

int TMessageManager::SubscribeToMessage(TClass AMessageClass,
                                        TMessageListenerMethod AListenerMethod) {
  auto e = std::make_shared<TEntry>();
  e->method = std::move(AListenerMethod);
  return Add(AMessageClass, std::move(e));
}

void TMessageManager::Unsubscribe(TClass AMessageClass, int SubscriptionId) {
  std::lock_guard<std::mutex> g(FLock);
  auto it = FListeners.find(AMessageClass);
  if (it == FListeners.end()) return;
  auto& v = it->second;
  for (auto e = v.begin(); e != v.end(); ++e)
    if ((*e)->id == SubscriptionId) {
      (*e)->removed.store(true, std::memory_order_release);
      v.erase(e);
      return;
    }
}

void TMessageManager::Unsubscribe(TClass AMessageClass,
                                  const TMessageListenerMethod& AListenerMethod) {
  // An empty handler is ignored so that it cannot match entries subscribed with a plain function,
  // whose method is left unset.
  if (!AListenerMethod) return;
  std::lock_guard<std::mutex> g(FLock);
  auto it = FListeners.find(AMessageClass);
  if (it == FListeners.end()) return;
  auto& v = it->second;
  for (auto e = v.begin(); e != v.end(); ++e)
    if ((*e)->method == AListenerMethod) {
      (*e)->removed.store(true, std::memory_order_release);
      v.erase(e);
      return;
    }
}

void TMessageManager::SendMessage(const TObject* Sender, TMessageBase* AMessage, bool ADispose) {
  // The message is owned before the null check, so it is freed on every exit path, including an
  // exception thrown by a listener.
  std::unique_ptr<TMessageBase> owned(ADispose ? AMessage : nullptr);
  if (!AMessage) return;
  std::vector<std::shared_ptr<TEntry>> targets;
  {
    std::lock_guard<std::mutex> g(FLock);
    // Walks from the message's own class up through its parents, so listeners of the own class
    // come before those of each ancestor.
    for (TClass c = AMessage->ClassType(); c; c = c->Parent()) {
      auto it = FListeners.find(c);
      if (it != FListeners.end())
        targets.insert(targets.end(), it->second.begin(), it->second.end());
    }
  }
  TObject* sender = const_cast<TObject*>(Sender);
  for (const auto& e : targets) {
    if (e->removed.load(std::memory_order_acquire)) continue;
    // An entry holds either a function or a method; the function is used when it is set.
    if (e->fn)
      e->fn(sender, AMessage);
    else
      e->method(sender, AMessage);
  }
}

int TMessageManager::SubscriptionCount(TClass AMessageClass) const {
  std::lock_guard<std::mutex> g(FLock);
  auto it = FListeners.find(AMessageClass);
  // Counts subscriptions to this exact class only, not to its descendants.
  return it == FListeners.end() ? 0 : static_cast<int>(it->second.size());
}

}  // namespace rtl
