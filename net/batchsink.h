// Where a listener hands each batch it carried out.
#pragma once

class ListenerBatch;

// Takes each batch a listener finished, inside its run gate, on the
// listener thread: it must only queue what it keeps and return.
class BatchSink
{
public:
    virtual ~BatchSink() = default;
    virtual void take(const ListenerBatch &batch) = 0;
};
