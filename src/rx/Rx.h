// The reactive layer in one include: streams and operators, subjects, timers and per-frame
// streams, engine event streams, disposables and the component pool.
#pragma once

#include "rx/Disposables.h"
#include "rx/EngineStreams.h"
#include "rx/Errors.h"
#include "rx/ObjectPool.h"
#include "rx/Observable.h"
#include "rx/Subjects.h"
#include "rx/Timers.h"
