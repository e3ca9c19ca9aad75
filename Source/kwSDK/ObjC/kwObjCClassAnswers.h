#pragma once

// The answer functions of the kwSDK class itself: the stepped frame, the
// resets and the init pose. Client data is the Worker bridge.

void gotRunOnceHandler(const char* error, const char* answer, void* clientData);
void gotResetHandler(const char* error, const char* answer, void* clientData);
void gotInitPoseHandler(const char* error, const char* answer, void* clientData);
