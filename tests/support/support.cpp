// Gives this otherwise empty translation unit one symbol to define.
int kt83_test_support_anchor = 0;
