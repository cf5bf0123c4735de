namespace zerovo::app {}
