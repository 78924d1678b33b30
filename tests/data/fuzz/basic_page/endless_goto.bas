label top : goto top
