#pragma once

// Shows the wait cursor for the lifetime of the object.
class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass &) = delete;
    Hourglass &operator=(const Hourglass &) = delete;
    // Restores the cursor early (the frame of a request does this on every path).
    void restore();

private:
    bool active_ = true;
};
