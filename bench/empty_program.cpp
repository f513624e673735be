// Does nothing: the floor for the start-up time of a program built like tovconv.
int main() {
  return 0;
}
