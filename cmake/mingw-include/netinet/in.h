// MinGW build: <netinet/in.h> stands for Winsock's byte-order helpers and address constants.
#pragma once
#include <winsock2.h>
