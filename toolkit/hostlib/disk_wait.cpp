// SPDX-License-Identifier: MIT
#include "toolkit/hostlib/disk_wait.h"

namespace tarn::host {
namespace {

thread_local const DiskWaitHooks* threadHooks = nullptr;

}  // namespace

void setThreadDiskWaitHooks(const DiskWaitHooks* hooks) { threadHooks = hooks; }

// A wait inside a wait (a flush within a read's hooks, say) is the outer
// one's: the hooks are taken off while it lasts.
DiskWait::DiskWait() : hooks_(threadHooks) {
    if (hooks_ == nullptr) return;
    threadHooks = nullptr;
    hooks_->begin(hooks_->context);
}

DiskWait::~DiskWait() {
    if (hooks_ == nullptr) return;
    hooks_->end(hooks_->context);
    threadHooks = hooks_;
}

}  // namespace tarn::host
