#pragma once

namespace zo::vekit {

// A gate every atomic file write passes before it touches the disk. It stands
// open in the program; a test holds it to stand for a disk that does not
// answer, and so shows which thread would wait for such a disk.
class AtomicWriteGate {
public:
    // While held, every write waits at the gate until it is released.
    static void hold();
    static void release();
    // Lets one write waiting at the held gate through (a test's slow disk);
    // the gate stays held for the others.
    static void letOneThrough();
    // How many writes wait at the gate now (a test waits for its writer to
    // reach it).
    static int waitingWrites();

    // Called by the atomic writes: returns at once while the gate is open.
    static void pass();
};

} // namespace zo::vekit
